#pragma once
// What the stage reads from the rest of the engine: the stage geometry and texture limits the
// renderer fixes when it creates its device, and a few live states owned by other modules (jump
// mode, EffectSkip, the window-visible state, background pause), read through hooks so that
// there is one source of truth for each. Every hook has a neutral default, so the stage works
// (and is tested) without the modules that install them.

#include <string_view>

struct StageEnv {
    int logicalWidth = 800; // the authored stage size scripts use for coordinates
    int logicalHeight = 600;
    float stageScale = 1.0f; // stage resolution / authored resolution
    float altScale = 1.0f;   // the alternative factor of resolutionMode 2

    // Texture limits: texture limit L (0: device maximum), device maxima, and whether the
    // device needs power-of-two or square textures; mipmaps enabled; pixel-shader path in use.
    int textureLimit = 0;
    int maxTextureWidth = 8192;
    int maxTextureHeight = 8192;
    bool pow2Textures = false;
    bool squareTextures = false;
    bool mipmaps = false;
    bool pixelShaders = true;
};

struct StageHooks {
    // Non-zero while the script fast-forwards (jump mode): commands apply end states at once.
    bool (*fastForwarding)();
    // The EffectSkip setting bits.
    int (*effectSkip)();
    // The window-visible state of the message window (bit 0: window sprites visible).
    int (*windowVisible)();
    // True while the window is inactive and the game pauses in the background.
    bool (*paused)();
    // Reports a stage error (Shift_JIS text) to the player and the log.
    void (*report)(std::string_view textSjis);
    // Draws one frame of the plain stage; returns whether it was presented (default: the
    // renderer's frame, when a renderer exists).
    bool (*drawFrame)();
    // Something outside the stage is animating (timed sound events and the like): draw2 draws.
    bool (*othersAnimating)();
    // Called while a sprite is being deleted, so that state kept elsewhere (buttons) goes too.
    void (*spriteDeleted)(int number);
    // Switches the renderer's motion-blur drawer (sc_mb).
    void (*motionBlur)(bool on, int strength);
    // Every stage commit (draw, draw2, draw3, transitions) ends with it: timed sound events.
    void (*committed)();
};

extern StageEnv g_stageEnv;
extern StageHooks g_stageHooks;

// Restores the neutral hooks and the default environment.
void stageEnvReset();

// Shorthands used across the stage.
inline bool stageFastForwarding() { return g_stageHooks.fastForwarding(); }
void stageReport(std::string_view textSjis);
// Reports the sprite number in decimal followed by the message (which begins with a space).
void stageReportSprite(int number, const char *messageSjis);
