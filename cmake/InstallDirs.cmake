# Where an installation puts things, relative to CMAKE_INSTALL_PREFIX. Read
# before the subsystems, which compile some of these places into the programs.
include(GNUInstallDirs)

# Plug-ins and Tapewell's recorder are private to their programs, so they go
# below lib/ without the multiarch triplet.
set(KESTREL_INSTALL_PLUGINDIR "lib/kestrel/plugins")
set(TAPEWELL_INSTALL_LIBDIR "lib/tapewell")

# The recorder relative to Tapewell's own folder, for example
# "../lib/tapewell/record" from bin/.
file(RELATIVE_PATH TAPEWELL_INSTALLED_RECORDER "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${TAPEWELL_INSTALL_LIBDIR}/record")
