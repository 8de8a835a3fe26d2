package org.gesturekitchen.game;

import org.libsdl.app.SDLActivity;

/** The game's activity: SDL's, with the game's native libraries and no command line. */
public class GestureKitchenActivity extends SDLActivity {
    @Override
    protected String[] getLibraries() {
        // In load order; "main" is the game (jni/CMakeLists.txt).
        return new String[] {"SDL2", "SDL2_image", "SDL2_mixer", "SDL2_ttf", "main"};
    }
}
