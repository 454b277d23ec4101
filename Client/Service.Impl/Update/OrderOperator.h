#pragma once

namespace Tovik {
namespace Update {

// The stored value stands on the left, the document's value on the right.
enum ORDER_OPERATOR : unsigned int
{
    ORDER_OPERATOR_Less = 0,
    ORDER_OPERATOR_LessOrEqual = 1,
    ORDER_OPERATOR_Greater = 2,
    ORDER_OPERATOR_GreaterOrEqual = 3,
    ORDER_OPERATOR_Equal = 4
};

}
}
