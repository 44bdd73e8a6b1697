/*
 * Sets up a held frame, either new or with the times of another one.
 */
#include "Attribute/BlockAttribute/FrozenFrame.h"

// A new frame covers no source yet, and its curve, file and block positions stay 0 until the
// segments are rebuilt.
FrozenFrame::FrozenFrame(BlockAttribute* owner, const TimeKey& sourceFileTime, const TimeKey& insertedDuration)
    : mOwner(owner),
      mInsertdSourceFileTime(sourceFileTime),
      mInsertedDuration(insertedDuration),
      mCoverageSourceFileTime(sourceFileTime),
      mCoverageSourceFileDuration(0.0) {}

// Derived positions are copied too, so they match the source frame before any rebuild.
FrozenFrame::FrozenFrame(BlockAttribute* owner, const FrozenFrame& other)
    : mOwner(owner),
      mInsertdSourceFileTime(other.mInsertdSourceFileTime),
      mInsertedDuration(other.mInsertedDuration),
      mCoverageSourceFileTime(other.mCoverageSourceFileTime),
      mCoverageSourceFileDuration(other.mCoverageSourceFileDuration),
      mInsertedCurveTime(other.mInsertedCurveTime),
      mCoverageCurveTime(other.mCoverageCurveTime),
      mCoverageCurveDuration(other.mCoverageCurveDuration),
      mSegmentFileStart(other.mSegmentFileStart),
      mSegmentBlockStart(other.mSegmentBlockStart) {}
