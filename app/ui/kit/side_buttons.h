#pragma once
// The mouse's back and forward buttons move no keyboard, in every window of the app: the
// window system's press would give it, unmarked, to the control under the pointer before
// the back action ran (a Space next would act there). Their presses still reach what lies
// under the pointer (the back action takes them there), as presses that focus nothing.
// Installed with the application; nothing to call.
