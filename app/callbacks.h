// The toolkit's view of the program: free functions with the toolkit's signatures, each
// forwarding to one operation of the one Scene.
#pragma once

#include "scene/scene.h"

extern Scene* g_scene;
extern float g_frameIntervalMs;

void CreateScene();
// Arms the one-shot frame timer; each tick draws a frame and arms it again with the same value.
void ArmFrameTimer(int value);

void DisplayCallback();
void ReshapeCallback(int width, int height);
void TimerCallback(int value);
void KeyboardCallback(unsigned char key, int x, int y);
void SpecialCallback(int key, int x, int y);
void IgnoreInput(int button, int state, int x, int y);
void IgnoreInput(int x, int y);
