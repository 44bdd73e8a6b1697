#pragma once
// Test hooks of SecureThread. Not for production code.

namespace SecureThreadTesting {
// Makes the next SecureThread::Start on the calling thread fail as if the system refused to
// create a thread, with std::system_error carrying errorCode (an errno value).
void FailNextThreadCreation(int errorCode);
}  // namespace SecureThreadTesting
