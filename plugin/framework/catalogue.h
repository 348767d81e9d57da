// The seam between the framework and the commands it publishes.
//
// While the library loads, the framework registers its four properties, then
// calls RegisterCatalogue exactly once, then starts the notification sender.
// The function is not defined by the framework: the library that provides the
// commands defines it (the real catalogue in plugin/commands, the test
// commands of the framework's tests, or the empty catalogue in
// empty_catalogue.cc), and the shared-library target links exactly one of
// them. It calls the operations of registration.h in catalogue order.
#ifndef KESTREL_FRAMEWORK_CATALOGUE_H_
#define KESTREL_FRAMEWORK_CATALOGUE_H_

namespace kestrel {

void RegisterCatalogue();

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_CATALOGUE_H_
