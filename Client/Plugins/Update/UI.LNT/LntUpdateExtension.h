#pragma once

namespace Tovik {
namespace Localization {
class LntUpdateResourceManager;
}

// The extension's live resource manager, or null before CreateUpdateResourceManager (not reported).
Localization::LntUpdateResourceManager* LiveUpdateResources();

}
