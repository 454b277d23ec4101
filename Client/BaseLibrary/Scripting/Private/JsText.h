#pragma once

#include "Scripting/Private/JsCharacterData.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a text node.
class JsText : public JsCharacterData
{
    Q_OBJECT
public:
    explicit JsText(const QDomNode& node);
    ~JsText() override;

    // Keeps the first offset characters here; the rest moves to a new next sibling, returned.
    Q_INVOKABLE QScriptValue splitText(int offset);
};

}
}
}
