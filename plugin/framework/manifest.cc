// Manifest writer.
#include "framework/manifest.h"

#include <algorithm>
#include <vector>

#include "framework/decimal.h"
#include "framework/plugin_registry.h"
#include "support/encoders.h"

namespace kestrel {
namespace {

// Builds the XML text by walking the registry tables into one growing buffer. BuildManifest drives
// the order: the errors in errorTable, then the fixed framework errors, then one element per
// binding, with the matching descriptor looked up along the way. The Write helpers turn one record
// each into attributes, and Writer adds only indentation and punctuation, so the encoding of
// values happens in the helpers. Nothing is kept between calls, and the registry is only read.
struct FrameworkError {
  std::int32_t code;
  const char16_t* description;
};

// Added to each manifest after the registered errors, without passing through errorTable. A
// plug-in that registers one of these codes itself therefore gets two entries for it.
constexpr FrameworkError kFrameworkErrors[] = {
    {-1, u"The plugin raised an unknown exception."},
    {-2, u"The plugin alias name specified does not exist."},
    {-3, u"The command specified does not exist."},
    {-4, u"The plugin raised a 'COM' exception."},
    {-5, u"The command can only be called asynchronously."},
    {-6, u"The command failed to execute due to a temporary system resource error."},
};

// Calls must follow the shape of a tag: Open leaves it unfinished, Attribute may follow
// repeatedly, then either EndOpen (children and a matching Close follow) or EndLeaf.
class Writer {
 public:
  void Line(int indent, const char16_t* text) {
    out_.Append(WideText(u' ', indent));
    out_.Append(text);
    out_.Append(u'\n');
  }
  void Open(int indent, const WideText& name) {
    out_.Append(WideText(u' ', indent));
    out_.Append(u'<');
    out_.Append(name);
  }
  // The value goes between the quotes exactly as given; whatever encoding it needs is up to the
  // caller.
  void Attribute(const char16_t* name, const WideText& value) {
    out_.Append(u' ');
    out_.Append(name);
    out_.Append(u"=\"");
    out_.Append(value);
    out_.Append(u'"');
  }
  void EndOpen() { out_.Append(u">\n"); }
  void EndLeaf() { out_.Append(u"/>\n"); }
  void Close(int indent, const WideText& name) {
    out_.Append(WideText(u' ', indent));
    out_.Append(u"</");
    out_.Append(name);
    out_.Append(u">\n");
  }
  // Moves the buffer out, so this is the last call on a Writer.
  WideText Take() { return std::move(out_); }

 private:
  WideText out_;
};

void WriteError(Writer& w, std::int32_t code, const WideText& description) {
  w.Open(6, WideText(u"error"));
  w.Attribute(u"code", DecimalText(code));
  w.Attribute(u"description", UrlEncode(description));
  w.EndLeaf();
}

// A direction that is neither in nor out yields no type attribute. Exactly one of default and
// required is written: an optional parameter shows its default even when that is empty, and a
// default given for a required one is not shown.
void WriteParameter(Writer& w, const ParameterDescriptor& p) {
  w.Open(8, WideText(u"parameter"));
  w.Attribute(u"name", XmlEscape(p.name));
  w.Attribute(u"description", UrlEncode(p.description));
  if (p.direction == kParameterIn) w.Attribute(u"type", WideText(u"IN"));
  if (p.direction == kParameterOut) w.Attribute(u"type", WideText(u"OUT"));
  if (p.filespec != 0) w.Attribute(u"filespec", WideText(u"TRUE"));
  if (p.optional != 0) {
    // The control characters are replaced first, on the raw text: a tab reaches UrlEncode as a
    // backslash and a t.
    w.Attribute(u"default", UrlEncode(EscapeControlChars(p.defaultValue)));
  } else {
    w.Attribute(u"required", WideText(u"TRUE"));
  }
  if (!p.values.IsEmpty()) w.Attribute(u"values", UrlEncode(EscapeControlChars(p.values)));
  w.EndLeaf();
}

// The binding decides whether a command is listed, and the descriptor only adds detail. With a
// null d the element is a leaf holding the name and perhaps the async flag, which comes from the
// binding in both cases.
void WriteCommand(Writer& w, const CommandBinding& binding, const CommandDescriptor* d) {
  const WideText element(u"command");
  w.Open(6, element);
  if (d == nullptr) {
    w.Attribute(u"name", XmlEscape(binding.name));
    if (binding.asyncOnly != 0) w.Attribute(u"async", WideText(u"TRUE"));
    w.EndLeaf();
    return;
  }
  w.Attribute(u"name", XmlEscape(d->name));
  if (!d->description.IsEmpty()) w.Attribute(u"description", UrlEncode(d->description));
  if (binding.asyncOnly != 0) w.Attribute(u"async", WideText(u"TRUE"));
  if (!d->added.IsEmpty()) w.Attribute(u"added", d->added);
  if (!d->deprecated.IsEmpty()) w.Attribute(u"deprecated", d->deprecated);
  // A replacement is shown only together with a deprecation release.
  if (!d->deprecated.IsEmpty() && !d->replacement.IsEmpty()) {
    w.Attribute(u"replacement", d->replacement);
  }
  if (d->excludedFromAs3 != 0) w.Attribute(u"excludedfromas3", WideText(u"true"));
  if (d->hidden != 0) w.Attribute(u"hidden", WideText(u"true"));
  if (!d->errors.empty()) {
    // Sorts a copy, because the descriptor is const and shared. The order is by signed value, so
    // 12, -3, 5 gives "-3,5,12"; repeated codes stay repeated.
    std::vector<std::int32_t> codes;
    for (const ErrorDescriptor& e : d->errors) codes.push_back(e.code);
    std::sort(codes.begin(), codes.end());
    WideText list;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) list.Append(u',');
      list.Append(DecimalText(codes[i]));
    }
    w.Attribute(u"errors", list);
  }
  w.EndOpen();
  for (const ParameterDescriptor& p : d->parameters) WriteParameter(w, p);
  w.Close(6, element);
}

}  // namespace

WideText EscapeControlChars(const WideText& text) {
  static constexpr char16_t kLetters[] = u"abtnvfr";  // units 7 to 13
  WideText out;
  for (char16_t u : text.View()) {
    // The range check keeps the index within the seven letters: unit 9 (tab) gives index 2, the
    // letter t.
    if (u >= 7 && u <= 13) {
      out.Append(u'\\');
      out.Append(kLetters[u - 7]);
    } else {
      out.Append(u);
    }
  }
  return out;
}

WideText BuildManifest(const PluginRegistry& registry) {
  Writer w;
  WideText pluginName;
  // The name is in upper case because RegisterProperty stores its keys that way.
  if (auto name = registry.propertyTable.Find(WideText(u"PLUGIN_NAME"))) pluginName = *name;
  w.Line(0, u"<Kestrel>");
  w.Open(2, pluginName);
  w.EndOpen();
  w.Line(4, u"<errors>");
  registry.errorTable.ForEach([&](std::uint32_t code, const WideText& description) {
    // The table holds codes as unsigned; the cast back makes 4294967291 print as -5.
    WriteError(w, static_cast<std::int32_t>(code), description);
  });
  for (const FrameworkError& e : kFrameworkErrors) WriteError(w, e.code, WideText(e.description));
  w.Line(4, u"</errors>");
  w.Line(4, u"<commands>");
  registry.bindingTable.ForEach([&](const WideText& key, const CommandBinding& binding) {
    // The optional holds a shared reference until WriteCommand returns, which keeps the raw
    // pointer passed to it valid. A descriptor without a binding never appears in the manifest.
    std::optional<std::shared_ptr<const CommandDescriptor>> descriptor =
        registry.descriptorTable.Find(CommandKey(binding.name));
    (void)key;
    WriteCommand(w, binding, descriptor ? descriptor->get() : nullptr);
  });
  w.Line(4, u"</commands>");
  w.Close(2, pluginName);
  w.Line(0, u"</Kestrel>");
  return w.Take();
}

}  // namespace kestrel
