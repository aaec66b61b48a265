/*
 * Declares the factories that hand the test main its test objects.
 */
#pragma once
class QObject;
QObject *makeChatInputCubitTest();
QObject *makeDesktopInputBarTest();
QObject *makeChatInputViewTest();
