uniform float uAmount;
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec4 c = texture01(iTexCoord);
  fragColor = vec4(mix(c.rgb, vec3(1.0) - c.rgb, clamp(uAmount, 0.0, 1.0)), c.a);
}
