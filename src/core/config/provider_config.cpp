/*
 * Supplies provider settings in the initial state their type defines.
 */
#include "core/config/provider_config.h"

namespace vemra {

ProviderConfig default_provider_config() { return ProviderConfig{}; }

}  // namespace vemra
