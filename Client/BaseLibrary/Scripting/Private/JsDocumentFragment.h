#pragma once

#include "Scripting/Private/JsNode.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a document fragment.
class JsDocumentFragment : public JsNode
{
    Q_OBJECT
public:
    explicit JsDocumentFragment(const QDomNode& node);
    ~JsDocumentFragment() override;
};

}
}
}
