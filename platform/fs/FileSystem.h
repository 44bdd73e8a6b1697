#pragma once
// File-system helpers over std::filesystem, standing in for the platform's file manager.
