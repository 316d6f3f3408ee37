#include "screens/UI_Objs.h"

namespace tints {

Ref<UI_Objs> UI_Objs::instance;

// Placeholders until the screen flow lands.
void UI_Objs::Intro_UI() {}
void UI_Objs::Intro_Tut(int) {}
void UI_Objs::Completed() {}
void UI_Objs::AdOn() {}

}  // namespace tints
