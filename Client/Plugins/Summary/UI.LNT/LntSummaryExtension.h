#pragma once

namespace Tovik {
namespace Localization {
class LntSummaryResourceManager;
}

// The extension's live resource manager, or null before CreateSummaryResourceManager (not reported).
Localization::LntSummaryResourceManager* LiveSummaryResources();

}
