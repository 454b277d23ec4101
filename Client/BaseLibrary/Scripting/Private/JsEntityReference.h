#pragma once

#include "Scripting/Private/JsNode.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of an entity reference node.
class JsEntityReference : public JsNode
{
    Q_OBJECT
public:
    explicit JsEntityReference(const QDomNode& node);
    ~JsEntityReference() override;
};

}
}
}
