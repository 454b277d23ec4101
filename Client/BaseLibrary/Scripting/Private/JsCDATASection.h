#pragma once

#include "Scripting/Private/JsText.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a CDATA section: the members of a text node.
class JsCDATASection : public JsText
{
    Q_OBJECT
public:
    explicit JsCDATASection(const QDomNode& node);
    ~JsCDATASection() override;
};

}
}
}
