// An animation-state hook: each time the state that carries it is entered, the
// controller's float parameter `Name` is set to `Value`.
//
//   state.hooks.push_back(std::make_shared<Set_Float>("Offset", 0.5f));
#pragma once

#include <string>
#include <utility>

#include "platform/Animator.h"

namespace tints {

class Set_Float final : public StateHook {
public:
    Set_Float() = default;
    Set_Float(std::string name, float value) : Name(std::move(name)), Value(value) {}

    std::string Name = "Offset";
    float Value = 0;

    void OnStateEnter(Animator& animator) override { animator.SetFloat(Name, Value); }
};

}  // namespace tints
