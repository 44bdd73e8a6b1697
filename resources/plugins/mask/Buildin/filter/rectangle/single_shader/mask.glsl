// Mask space: x scaled by the frame's aspect ratio so that distances look equal on screen; y as
// the frame's texture coordinates. Angles in degrees; feather in per cent of the frame height.
float aspectRatio() { return iResolution.y > 0.0 ? iResolution.x / iResolution.y : 1.0; }
vec2 maskPoint(vec2 uv) { return vec2(uv.x * aspectRatio(), uv.y); }
vec2 unturned(vec2 p, vec2 c, float degrees) {
  float r = radians(degrees);
  vec2 d = p - c;
  return vec2(d.x * cos(r) - d.y * sin(r), d.x * sin(r) + d.y * cos(r));
}
// 1 inside (negative distance), 0 outside; the edge softened over the feather width.
float edge(float signedDistance, float feather) {
  float w = max(feather / 100.0, 1.0 / max(iResolution.y, 1.0));
  return clamp(0.5 - signedDistance / w, 0.0, 1.0);
}
uniform vec2 uPos;
uniform vec2 uSize;
uniform float uAngle;
uniform float uScale;
uniform float uFeather;
float coverage(vec2 uv) {
  vec2 r = unturned(maskPoint(uv), maskPoint(uPos), uAngle);
  vec2 halfSize = vec2(uSize.x * aspectRatio(), uSize.y) * uScale * 0.5;
  vec2 d = abs(r) - halfSize;
  return edge(max(d.x, d.y), uFeather);
}
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec4 picture = texture01(iTexCoord);
  fragColor = vec4(picture.rgb, picture.a * coverage(iTexCoord));
}
