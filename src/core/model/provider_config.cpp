#include "core/model/provider_config.h"

namespace vemra {

ProviderConfig default_provider_config() { return ProviderConfig{}; }

}  // namespace vemra
