/*
 * Builds end points with their two handles and moves, snapshots, copies, compares and stores them
 * as one unit. An end point and its handles share this class, and a null prevControl and
 * nextControl is what marks a handle, so recursive calls stop after one level. Positions normally
 * change through SetPos, which carries the handles along; restoring, cloning and reading write pos
 * directly because each handle then has its own value to receive. Reading validates the whole
 * object, nested handles included, before the first field changes.
 */
#include "Attribute/AttributeCurve/BezierPoint.h"

#include <rapidjson/document.h>

#include <utility>

#include "Base/BVException.h"
#include "Base/LogSink.h"

namespace {

// Does not return, so the checks that call it may go on to use what they have just tested. The
// caller passes its own __LINE__ so that the exception names the check that failed.
void ThrowPointError(const char* message, int line) {
  throw SerializationException(message, "Unserialize", __FILE__, line);
}

// FindMember rather than operator[], because RapidJSON asserts when operator[] is asked for a
// missing name.
bool BezierIsNumberMember(const rapidjson::Value& value, const char* name) {
  auto it = value.FindMember(name);
  return it != value.MemberEnd() && it->value.IsNumber();
}

// The whole object of a point (and, for an end point, of its handles) is checked before anything
// is read, so a bad object leaves the point as it was.
void CheckPointObject(const rapidjson::Value& value, bool hasControls) {
  if (!value.IsObject()) ThrowPointError("bezier point value is not object", __LINE__);
  auto posX = value.FindMember("PosX");
  // A missing PosX is accepted, since Serialize leaves the position out for an unset point. Once
  // PosX is there, PosY must be a number too.
  if (posX != value.MemberEnd() && (!posX->value.IsNumber() || !BezierIsNumberMember(value, "PosY"))) {
    ThrowPointError("bezier point value lost key information", __LINE__);
  }
  auto time = value.FindMember("time");
  auto curveType = value.FindMember("curveType");
  auto usePosX = value.FindMember("usePosXasTime");
  auto intpType = value.FindMember("intpType");
  // IsInt matches the GetInt calls in Unserialize: a type written as 1.0 is a double to RapidJSON
  // and is rejected here, while time may be any number.
  if (time == value.MemberEnd() || curveType == value.MemberEnd() || usePosX == value.MemberEnd() ||
      intpType == value.MemberEnd() || !time->value.IsNumber() || !curveType->value.IsInt() ||
      !usePosX->value.IsBool() || !intpType->value.IsInt()) {
    ThrowPointError("bezier point value lost key information", __LINE__);
  }
  // A span is read from "RefPosX"/"RefPosY"; "ref" alone cannot give one.
  bool hasSpan = value.HasMember("RefPosX") || value.HasMember("RefPosY");
  // Any one of the three span names makes both coordinates mandatory, so Unserialize can test
  // RefPosX alone and still read the pair.
  if ((value.HasMember("ref") || hasSpan) && !(BezierIsNumberMember(value, "RefPosX") && BezierIsNumberMember(value, "RefPosY"))) {
    ThrowPointError("bezier point value lost key information", __LINE__);
  }
  if (!hasControls) return;  // a handle has no handles to read nested objects into
  for (const char* name : {"prevControl", "nextControl"}) {
    auto control = value.FindMember(name);
    if (control != value.MemberEnd()) CheckPointObject(control->value, false);
  }
}

}  // namespace

// With (3, 7, -1) the point uses x as its time and stores time 3; with (3, 7, 0) it keeps a time
// of its own, 0.
BezierPoint::BezierPoint(const ValueKey& x, const ValueKey& y, const TimeKey& t) : pos(x, y) {
  if (t < 0) {
    usePosXasTime = true;
    time = x;
  } else {
    time = t;
  }
  // This picks the handle constructor, which creates no handles itself, so construction does not
  // recurse. The handles get a raw pointer because no shared_ptr owns this object yet.
  prevControl = std::make_shared<BezierPoint>(this);
  nextControl = std::make_shared<BezierPoint>(this);
}

BezierPoint::BezierPoint(const PairF& position, const TimeKey& t) : BezierPoint(position.x, position.y, t) {}

BezierPoint::BezierPoint(BezierPoint* owner)
    : pos(ValueKey::Lowest(), ValueKey::Lowest()), time(0.0), parent(owner) {}

// Without this, GetParent on a handle still held elsewhere would follow a dangling pointer.
BezierPoint::~BezierPoint() {
  if (prevControl) prevControl->parent = nullptr;
  if (nextControl) nextControl->parent = nullptr;
}

TimeKey BezierPoint::Time() const { return usePosXasTime ? TimeKey(pos.x) : time; }

std::shared_ptr<const BezierPoint> BezierPoint::GetParent() const {
  return const_cast<BezierPoint*>(this)->GetParent();
}

std::shared_ptr<BezierPoint> BezierPoint::GetParent() {
  // Must come before the raw pointer is looked at: the destructor clears parent only in the two
  // handles, not in slope forms.
  if (isSlopeForm) return slopeFormOwner.lock();
  if (!parent) return nullptr;
  // lock() gives an empty pointer, where shared_from_this would throw, if no shared_ptr owns the
  // end point.
  return parent->weak_from_this().lock();
}

bool BezierPoint::HasValidPos() const {
  return pos.IsFinite() && pos.x != ValueKey::Lowest() && pos.y != ValueKey::Lowest();
}

bool BezierPoint::SetPos(const PairF& position) {
  if (!position.IsFinite()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Wrong BezierPoint Pos");
    return false;
  }
  // Taken before pos changes. Moving (2, 5) to (4, 5) gives the offset (2, 0), so a handle at (3,
  // 6) goes to (5, 6); an unset handle is skipped and keeps its marker value.
  PairF delta = position - pos;
  for (const auto& control : {prevControl, nextControl}) {
    if (control && control->HasValidPos()) control->SetPos(control->pos + delta);
  }
  pos = position;
  return true;
}

void BezierPoint::SetTime(const TimeKey& t) {
  if (usePosXasTime) {
    SetPos(PairF(t, pos.y));
  } else {
    time = t;
  }
}

void BezierPoint::SaveStartPos(bool record) {
  if (prevControl) prevControl->SaveStartPos(record);
  if (nextControl) nextControl->SaveStartPos(record);
  // An unset handle records its unset position as well, so a restore makes it unset again even if
  // it was placed in between.
  startPos = record ? std::make_shared<PairF>(pos) : nullptr;
}

void BezierPoint::RestoreStartPos() {
  // SetPos would drag the handles along, including one without a record, which has to stay where
  // it is.
  if (startPos) pos = *startPos;
  if (prevControl) prevControl->RestoreStartPos();
  if (nextControl) nextControl->RestoreStartPos();
}

std::shared_ptr<BezierPoint> BezierPoint::SlopeForm(const std::shared_ptr<BezierPoint>& control) {
  auto form = std::make_shared<BezierPoint>(this);
  form->isSlopeForm = true;
  form->slopeFormOwner = weak_from_this();
  PairF h = control->pos;
  // For an end point at (2, 5) and a handle at (4, 9) the slope is (9 - 5) / (4 - 2) = 2, so the
  // form lies at (4, 2). SetPos refuses a slope that is not finite, and the form then stays unset.
  form->SetPos(PairF(h.x, (h.y - pos.y) / (h.x - pos.x)));
  return form;
}

std::shared_ptr<BezierPoint> BezierPoint::PrevSlopeForm() { return SlopeForm(prevControl); }

std::shared_ptr<BezierPoint> BezierPoint::NextSlopeForm() { return SlopeForm(nextControl); }

std::shared_ptr<BezierPoint> BezierPoint::Clone() const {
  // The -1 or 1 only selects the kind of time. The stored time is copied next, since it can differ
  // from x once the point has moved.
  auto copy = std::make_shared<BezierPoint>(pos, usePosXasTime ? TimeKey(-1.0) : TimeKey(1.0));
  copy->time = time;
  copy->curveType = curveType;
  copy->intpType = intpType;
  copy->usePosXasTime = usePosXasTime;
  copy->stretchBoundary = stretchBoundary;
  copy->prevControl->pos = prevControl->pos;
  copy->nextControl->pos = nextControl->pos;
  // The spans are written to JSON and size handles on later insertions, so a copy (an undo
  // snapshot, a cloned setting) keeps them; each gets its own copy.
  auto copySpan = [](const std::shared_ptr<PairF>& span) { return span ? std::make_shared<PairF>(*span) : nullptr; };
  copy->ref = copySpan(ref);
  copy->prevControl->ref = copySpan(prevControl->ref);
  copy->nextControl->ref = copySpan(nextControl->ref);
  return copy;
}

bool operator==(const BezierPoint& a, const BezierPoint& b) {
  if (a.time != b.time || a.pos != b.pos || a.curveType != b.curveType || a.intpType != b.intpType ||
      a.usePosXasTime != b.usePosXasTime) {
    return false;
  }
  // Two points with curveType 0 are equal even if their handles lie elsewhere, because those
  // handles do not shape the curve.
  if (a.curveType == BezierPoint::CURVE_TYPE_NONE) return true;
  if (a.prevControl && !(b.prevControl && *a.prevControl == *b.prevControl)) return false;
  if (a.nextControl && !(b.nextControl && *a.nextControl == *b.nextControl)) return false;
  return true;
}

rapidjson::Value BezierPoint::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value value(rapidjson::kObjectType);
  // A handle read back into a new point without these members stays unset.
  if (HasValidPos()) {
    value.AddMember("PosX", pos.x.Value(), allocator);
    value.AddMember("PosY", pos.y.Value(), allocator);
  }
  value.AddMember("time", time.Value(), allocator);
  value.AddMember("curveType", curveType, allocator);
  value.AddMember("intpType", intpType, allocator);
  value.AddMember("usePosXasTime", usePosXasTime, allocator);
  if (prevControl) value.AddMember("prevControl", prevControl->Serialize(doc), allocator);
  if (nextControl) value.AddMember("nextControl", nextControl->Serialize(doc), allocator);
  if (ref) {
    // "ref" marks the span for the reader; the span itself travels in the two numbers.
    value.AddMember("ref", true, allocator);
    value.AddMember("RefPosX", ref->x.Value(), allocator);
    value.AddMember("RefPosY", ref->y.Value(), allocator);
  }
  return value;
}

void BezierPoint::Unserialize(const rapidjson::Value& value) {
  CheckPointObject(value, prevControl || nextControl);
  // Written directly so that the handles are not shifted: their own objects hold absolute
  // positions. Without PosX the present position is kept.
  if (value.HasMember("PosX")) {
    pos.x = value["PosX"].GetDouble();
    pos.y = value["PosY"].GetDouble();
  }
  time = value["time"].GetDouble();
  curveType = value["curveType"].GetInt();
  intpType = value["intpType"].GetInt();
  usePosXasTime = value["usePosXasTime"].GetBool();
  if (prevControl && value.HasMember("prevControl")) prevControl->Unserialize(value["prevControl"]);
  if (nextControl && value.HasMember("nextControl")) nextControl->Unserialize(value["nextControl"]);
  // Objects written before "ref" was written carry the span's numbers alone; they count too.
  if (value.HasMember("RefPosX")) {
    ref = std::make_shared<PairF>(value["RefPosX"].GetDouble(), value["RefPosY"].GetDouble());
  }
}
