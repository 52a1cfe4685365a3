// Full-screen movies over the game's window. The movie plays on the main
// thread in an OpenGL context of its own that takes the place of the
// game's on the window's view for the movie's length; host events keep
// reaching the game meanwhile, and a mouse click skips the movie.
#pragma once

#include <atomic>

// 1 while a movie plays: the graphics code holds off drawing.
extern std::atomic<int> gPlayMovieIsPlaying;
// Set after every movie: the context of the game's view was replaced and
// given back.
extern std::atomic<int> gPlayMovieWasPlayingAndMeddledWithOpenGLContext;

// What the last request did, as tests observe it: whether the frame loop
// ran, how often it turned, how many new frames it drew and whether a
// click ended it.
struct MoviePlaybackRecord {
    bool framesLoopStarted = false;
    bool skipped = false;
    unsigned loopTurns = 0;
    unsigned framesDrawn = 0;
};
MoviePlaybackRecord PlayMovie_LastPlayback();

// From any thread: plays the movie and returns when it has ended or was
// skipped. `width` and `height`, when not zero, are the window content
// size to play at. A relative path is in the archive's folder.
void MainThread_PlayMovie(const char* path, int width, int height);

// Main thread only.
void MainThreadSide_PlayMovieWithSize(const char* path, int width, int height);
