#pragma once

#include "Scripting/Private/JsCharacterData.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a comment node.
class JsComment : public JsCharacterData
{
    Q_OBJECT
public:
    explicit JsComment(const QDomNode& node);
    ~JsComment() override;
};

}
}
}
