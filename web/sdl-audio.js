// SDL2's browser audio calls two helpers of emscripten's JS library that only emscripten's
// own SDL port asks for; this SDL is built from Debian's source, so the page asks here.
mergeInto(LibraryManager.library, {
  tints_sdl_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  tints_sdl_audio_helpers: function () {},
});
