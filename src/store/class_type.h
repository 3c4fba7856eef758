// ClassType: a class, a free tag such as personal or business that the user puts on transactions
// and plan lines. A synchronised reference record with no fields beyond the base ones; its rows,
// the default class and the two built-in classes are ClassTypeLogic's.
#pragma once

#include "store/base_object.h"

#include <string_view>

namespace ledrix {

class ClassTypeLogic;

inline constexpr std::string_view kPersonalClassTypeKey = "83910FBC-FFF0-4EE0-95CB-839DAABA7035";
inline constexpr std::string_view kBusinessClassTypeKey = "02A760C2-B192-4C5B-8AB4-4A2DB0BFBA21";

class ClassType : public BaseGuideObject {
public:
    using Logic = ClassTypeLogic;
    using BaseGuideObject::BaseGuideObject;
    std::string className() const override { return "ClassType"; }
};

} // namespace ledrix
