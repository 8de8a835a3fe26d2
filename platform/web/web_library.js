// JavaScript the browser build links in: SDL2's own WebAssembly code calls these
// emscripten helpers (Emscripten's SDL2 port would pull them in; our SDL2 is built from source).
mergeInto(LibraryManager.library, {
  gk_web_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  gk_web_helpers: function () {},
});
