#pragma once
// The core of the sprite property, order, query and delete commands. Every setter checks that
// the sprite has a displayed instance (else reports "<n> 画像が読み込まれていません" and changes
// nothing), writes the staged instance (and the displayed one while PendingBoth is set), marks
// PendingProps, and retargets a running track of the same property. Getters of animated
// properties return the final target of a running track.

#include "stage/sprite.h"

// Which coordinates a positional setter writes.
enum : int { AxisX = 1, AxisY = 2, AxisZ = 4 };

bool spriteSetPosition(int n, int axes, float x, float y);
bool spriteSetScale(int n, int axes, float percentX, float percentY);
// Degrees as scripts give them; z is stored negated.
bool spriteSetRotation(int n, int axes, float rx, float ry, float rz);
bool spriteSetAlpha(int n, int alpha);
bool spriteSetCellIndex(int n, int cell);
bool spriteSetColor(int n, int colorOp, uint32_t color);
bool spriteSetBlend(int n, int mode);
bool spriteSetAnchor(int n, int anchorX, int anchorY);
bool spriteSetOrder(int n, int order);
bool spriteSetParent(int n, int parent);

// sp_mask: loads the rule image into one mask texture per tile of the instance shown (the
// staged one while the sprite is new) and sets direction, progress and vagueness. An empty
// file name removes the mask.
bool spriteSetMask(int n, const char *file, int direction, int progress, int vagueness, int offsetX,
                   int offsetY);

// sp_reload: loads the sprite's picture again from its stored name and settings.
void spriteReload(int n);

// sp_d: deletion at the next commit, when the number has an instance.
void spriteDelete(int n);

// Load-time image adjustments (no existence check).
void spriteSetEffect(int n, int effect, int value);

// Queries. sp_exist: 0 no instance, 1 on its way out, 2 ordinary.
int spriteExist(int n);
bool spriteGetPoint(int n, int ax, int ay, int *x, int *y);
bool spriteGetScale(int n, int *percentX, int *percentY);
bool spriteGetAlpha(int n, int *alpha);
bool spriteGetImageOffset(int n, int *x, int *y);
bool spriteGetRequestedSize(int n, int *w, int *h);
bool spriteGetSize(int n, int *w, int *h);
bool spriteGetCellCode(int n, int *cellCode);
