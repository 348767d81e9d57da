# Who ships the binaries and how they describe themselves: read by the
# install rules, the packages and the Windows version resources.
set(KESTREL_COPYRIGHT_NAME "Tapewell and the Kestrel HTTP plug-in")
set(KESTREL_PACKAGE_MAINTAINER "Kestrel maintainers <maintainers@kestrel.example>"
    CACHE STRING "Maintainer named in the packages and their changelogs")
set(KESTREL_COPYRIGHT_HOLDER "Velmora Inc." CACHE STRING "Copyright holder of the packages")
set(KESTREL_LICENSE_NAME "proprietary" CACHE STRING "License short name in debian/copyright")
set(KESTREL_LICENSE_TEXT "All rights reserved by the copyright holder."
    CACHE STRING "License text in debian/copyright")

# The plug-in's description is its Plugin_Description property.
set(KESTREL_HTTP_DESCRIPTION "A fully functional HTTP/HTTPS client for Flash.")
set(KESTREL_HOST_DESCRIPTION "Kestrel host: runs the commands of a plug-in")
set(TAPEWELL_DESCRIPTION "Tapewell: records internet radio streams")

# Dates in the man pages, changelogs and resources follow SOURCE_DATE_EPOCH
# when it is set (scripts/package.sh takes the last commit's time).
string(TIMESTAMP KESTREL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTREL_COPYRIGHT_YEAR "%Y" UTC)
string(TIMESTAMP KESTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
