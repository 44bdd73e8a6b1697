#pragma once
// Whether the process has been asked to quit by a signal: a question still open then ends
// without an answer, which must not be taken for the user's "No".
//
// Threads: any.

void ZTMarkQuitRequested();
bool ZTQuitRequested();
