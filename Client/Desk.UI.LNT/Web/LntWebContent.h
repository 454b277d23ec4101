#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace Tovik {
namespace GuiUnits {
class GuiUnitsTreeNode;
namespace Web {

// The operator's web content: where its pages may go, and the pages loaded before anyone asks.

// The https origins besides the client's own content that the operator's pages may show: its home
// page and its self-care page.
QList<QUrl> LntAllowedOrigins();

// Pages go only to qrc:, to files under the program's and the content folder, and to the allowed
// origins; elsewhere a click opens the desktop browser for web addresses and nothing else.
void RestrictWebContent(const QString& contentDirectory);

// Queues, on the GUI invoker, the creation of the view of every scriptable unit in the subtree
// that is not lazy, has a "url" and has no view yet: a node before its children, children in the
// order of their ids. The walk itself creates nothing.
void PreloadWidgets(GuiUnitsTreeNode* node);
// The queued step: makes the unit's view (which waits for a non-lazy page to load) unless it
// exists, then lets the application process its pending events once.
void PreloadWidget(QString path);

// "App.Events.Initialized.VozidExtension": restricts the content to "ContentDirectory" of
// "App.Properties" and the allowed origins, then preloads the whole tree.
void RunVozidExtension();

}
}
}
