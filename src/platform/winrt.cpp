#include "platform/winrt.h"

#include <roapi.h>

namespace vemra::windows {

RuntimeApartment::RuntimeApartment() : ApartmentScope(RoInitialize(RO_INIT_MULTITHREADED), RoUninitialize) {}

}  // namespace vemra::windows
