// GLSL ES 3.00 sources of the 3D pass.
//
// The look: colours are the designers' sRGB values used as they are (as mobile
// games of this kind render in gamma space), one directional light wrapped
// around the shapes for soft shading, a sky / ground ambient, a faint rim, a
// gloss highlight driven by "_Glossiness", emission added on top. Materials with
// "_HeightFogColor" sink into that colour below the track, and everything fades
// into the camera's background colour towards the far clip plane.
#pragma once

namespace tints::render::shaders {

inline constexpr const char* kLitVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec3 vLocal;
out float vLocalUp;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv;
    vLocal = aPos;
    vLocalUp = aNormal.y;
    gl_Position = uViewProj * w;
}
)";

// Shared by the lit and the trail shader: light, fog and the camera.
#define TINTS_SCENE_COMMON                                                          \
    "uniform vec3 uLightDir;\n"   /* towards the light */                           \
    "uniform vec3 uLightColor;\n"                                                   \
    "uniform vec3 uSky;\n"                                                          \
    "uniform vec3 uGround;\n"                                                       \
    "uniform vec3 uCamPos;\n"                                                       \
    "uniform vec3 uBg;\n"                                                           \
    "uniform vec2 uFog;\n"        /* distance fog start, end */                     \
    "uniform vec4 uHeightFog;\n"  /* rgb, a = on */                                 \
    "uniform vec2 uHeightFogRange;\n" /* y where it starts, y where it is full */    \
    "vec3 ApplyFog(vec3 c, vec3 world) {\n"                                         \
    "    if (uHeightFog.a > 0.0) {\n"                                               \
    "        float span = max(uHeightFogRange.x - uHeightFogRange.y, 0.001);\n"     \
    "        float h = clamp((uHeightFogRange.x - world.y) / span, 0.0, 1.0);\n"    \
    "        c = mix(c, uHeightFog.rgb, h * h * (3.0 - 2.0 * h) * uHeightFog.a);\n" \
    "    }\n"                                                                       \
    "    float d = length(world - uCamPos);\n"                                      \
    "    return mix(c, uBg, smoothstep(uFog.x, uFog.y, d));\n"                      \
    "}\n"

inline constexpr const char* kLitFragment =
    "#version 300 es\n"
    "precision highp float;\n"
    "in vec3 vWorld;\n"
    "in vec3 vNormal;\n"
    "in vec2 vUv;\n"
    "in vec3 vLocal;\n"
    "in float vLocalUp;\n"
    "uniform vec4 uColor;\n"
    "uniform vec3 uEmission;\n"
    "uniform float uGloss;\n"
    "uniform sampler2D uMainTex;\n"
    "uniform float uHasTex;\n"
    "uniform vec2 uTexOffset;\n"
    "uniform sampler2D uPaintTex;\n"
    "uniform float uHasPaint;\n"
    "uniform vec2 uPaintExtent;\n"
    "uniform vec4 uSplat[4];\n" TINTS_SCENE_COMMON
    "out vec4 oColor;\n"
    "void main() {\n"
    "    vec3 n = normalize(vNormal);\n"
    "    if (!gl_FrontFacing) n = -n;\n"
    "    vec4 albedo = uColor;\n"
    "    if (uHasTex > 0.5) albedo *= texture(uMainTex, vUv + uTexOffset);\n"
    // Paint lies on the top face: local x, z across the surface's extent.
    "    vec2 puv = vLocal.xz / uPaintExtent + 0.5;\n"
    "    if (uHasPaint > 0.5 && vLocalUp > 0.5 && all(greaterThanEqual(puv, vec2(0.0))) &&\n"
    "        all(lessThanEqual(puv, vec2(1.0)))) {\n"
    // The paint texture is coarse (a few texels per unit); its coverage is cut at a
    // level instead of shown as it is, so strokes get smooth, crisp edges rather than
    // blurred texel steps.
    "        vec4 raw = texture(uPaintTex, puv);\n"
    "        vec4 w = max(fwidth(raw) * 0.75, vec4(0.015));\n"
    "        vec4 p = smoothstep(vec4(0.42) - w, vec4(0.42) + w, raw);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[0].rgb, p.r * uSplat[0].a);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[1].rgb, p.g * uSplat[1].a);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[2].rgb, p.b * uSplat[2].a);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[3].rgb, p.a * uSplat[3].a);\n"
    "    }\n"
    "    vec3 v = normalize(uCamPos - vWorld);\n"
    "    float wrap = clamp((dot(n, uLightDir) + 0.45) / 1.45, 0.0, 1.0);\n"
    "    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);\n"
    "    vec3 c = albedo.rgb * (ambient + uLightColor * wrap);\n"
    // Scenery (height-fogged) shows its emission as its own flat colour, shaded a
    // little by the light; everything else adds emission as a glow.
    "    if (uHeightFog.a > 0.0)\n"
    "        c = max(c, uEmission * (0.75 + 0.25 * clamp(wrap, 0.0, 1.0)));\n"
    "    else\n"
    "        c += uEmission;\n"    "    if (uGloss > 0.0) {\n"
    "        vec3 h = normalize(uLightDir + v);\n"
    "        float s = pow(max(dot(n, h), 0.0), mix(12.0, 120.0, uGloss));\n"
    "        c += uLightColor * s * uGloss * 0.7;\n"
    "    }\n"
    "    float rim = 1.0 - max(dot(n, v), 0.0);\n"
    "    c += uSky * rim * rim * rim * 0.12;\n"

    "    oColor = vec4(ApplyFog(min(c, vec3(1.0)), vWorld), albedo.a);\n"
    "}\n";

inline constexpr const char* kTrailVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in float aAlpha;
uniform mat4 uViewProj;
out vec3 vWorld;
out float vAlpha;
void main() {
    vWorld = aPos;
    vAlpha = aAlpha;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Paint ribbons are unlit: they show the palette colour as it is.
inline constexpr const char* kTrailFragment =
    "#version 300 es\n"
    "precision highp float;\n"
    "in vec3 vWorld;\n"
    "in float vAlpha;\n"
    "uniform vec4 uColor;\n"
    "uniform vec3 uEmission;\n" TINTS_SCENE_COMMON
    "out vec4 oColor;\n"
    "void main() {\n"
    "    vec3 c = min(uColor.rgb + uEmission * 0.35, vec3(1.0));\n"
    "    oColor = vec4(ApplyFog(c, vWorld), uColor.a * vAlpha);\n"
    "}\n";

#undef TINTS_SCENE_COMMON

}  // namespace tints::render::shaders
