uniform float uAmount;
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec4 c = texture01(iTexCoord);
  float y = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
  fragColor = vec4(mix(c.rgb, vec3(y), clamp(uAmount, 0.0, 1.0)), c.a);
}
