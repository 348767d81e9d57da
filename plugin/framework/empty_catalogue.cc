// The catalogue of a build without commands: the library still loads and
// publishes its properties, the framework errors and an empty command list.
#include "framework/catalogue.h"

namespace kestrel {

void RegisterCatalogue() {}

}  // namespace kestrel
