// GLSL ES 3.00 sources of the 3D pass.
//
// The look: colours are the designers' sRGB values used as they are (as mobile
// games of this kind render in gamma space), one directional light wrapped
// around the shapes for soft shading, a sky / ground ambient, a faint rim, a
// gloss highlight driven by "_Glossiness", emission added on top. Materials with
// "_HeightFogColor" sink into that colour below the track, and everything fades
// into the camera's background colour towards the far clip plane.
//
// Both fogs are worked out per vertex: they change slowly across a surface, and a
// CPU rasteriser pays for every instruction per pixel.
//
// For the same reason the lit fragment shader comes in variants, one per material
// kind: the texture and the paint layer are compiled in only where a material has
// them (kLitFeatureDefines; SceneRenderer picks the variant per draw and warms them
// all before play). A variant computes exactly what the shader with every feature
// would for that material, so the picture does not change. The gloss highlight is in
// every variant: play changes a material's gloss (the characters take each colour
// set's), and a variant per gloss would meet a shader the warm-up did not make; at
// zero gloss it adds exactly nothing.
#pragma once

namespace tints::render::shaders {

// Fog uniforms and the per-vertex fog amounts (x: height fog, y: distance fog).
#define TINTS_FOG_VERTEX                                                          \
    "uniform vec3 uCamPos;\n"                                                     \
    "uniform vec2 uFog;\n"            /* distance fog start, end */               \
    "uniform vec4 uHeightFog;\n"      /* rgb, a = on */                           \
    "uniform vec2 uHeightFogRange;\n" /* y where it starts, y where it is full */ \
    "out vec2 vFog;\n"                                                            \
    "vec2 FogAt(vec3 world) {\n"                                                  \
    "    float h = 0.0;\n"                                                        \
    "    if (uHeightFog.a > 0.0) {\n"                                             \
    "        float span = max(uHeightFogRange.x - uHeightFogRange.y, 0.001);\n"   \
    "        h = smoothstep(0.0, 1.0, (uHeightFogRange.x - world.y) / span) * uHeightFog.a;\n" \
    "    }\n"                                                                     \
    "    return vec2(h, smoothstep(uFog.x, uFog.y, length(world - uCamPos)));\n"  \
    "}\n"

#define TINTS_FOG_FRAGMENT                                                        \
    "uniform vec3 uBg;\n"                                                         \
    "uniform vec4 uHeightFog;\n"                                                  \
    "in vec2 vFog;\n"                                                             \
    "vec3 ApplyFog(vec3 c) {\n"                                                   \
    "    return mix(mix(c, uHeightFog.rgb, vFog.x), uBg, vFog.y);\n"              \
    "}\n"

// Objects come as instances: the model matrix and the normal matrix per instance,
// so every object sharing a mesh and a material goes in one draw.
inline constexpr const char* kLitVertex =
    "#version 300 es\n"
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec3 aNormal;\n"
    "layout(location = 2) in vec2 aUv;\n"
    "layout(location = 3) in vec4 iModel0;\n"
    "layout(location = 4) in vec4 iModel1;\n"
    "layout(location = 5) in vec4 iModel2;\n"
    "layout(location = 6) in vec4 iModel3;\n"
    "layout(location = 7) in vec3 iNormal0;\n"
    "layout(location = 8) in vec3 iNormal1;\n"
    "layout(location = 9) in vec3 iNormal2;\n"
    "uniform mat4 uViewProj;\n" TINTS_FOG_VERTEX
    "out vec3 vWorld;\n"
    "out vec3 vNormal;\n"
    "out vec2 vUv;\n"
    "out vec3 vLocal;\n"
    "out float vLocalUp;\n"
    "void main() {\n"
    "    vec4 w = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);\n"
    "    vWorld = w.xyz;\n"
    "    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;\n"
    "    vUv = aUv;\n"
    "    vLocal = aPos;\n"
    "    vLocalUp = aNormal.y;\n"
    "    vFog = FogAt(w.xyz);\n"
    "    gl_Position = uViewProj * w;\n"
    "}\n";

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
    "#ifdef TINTS_TEX\n"
    "uniform sampler2D uMainTex;\n"
    "uniform vec2 uTexOffset;\n"
    "#endif\n"
    "#ifdef TINTS_PAINT\n"
    "uniform sampler2D uPaintTex;\n"
    "uniform vec2 uPaintExtent;\n"
    "uniform vec4 uSplat[4];\n"
    "#endif\n"
    "uniform vec3 uLightDir;\n"  // towards the light
    "uniform vec3 uLightColor;\n"
    "uniform vec3 uSky;\n"
    "uniform vec3 uGround;\n"
    "uniform vec3 uCamPos;\n" TINTS_FOG_FRAGMENT
    "out vec4 oColor;\n"
    "void main() {\n"
    "    vec3 n = normalize(vNormal);\n"
    "    if (!gl_FrontFacing) n = -n;\n"
    "    vec4 albedo = uColor;\n"
    "#ifdef TINTS_TEX\n"
    "    albedo *= texture(uMainTex, vUv + uTexOffset);\n"
    "#endif\n"
    "#ifdef TINTS_PAINT\n"
    // Paint lies on the top face: local x, z across the surface's extent.
    "    vec2 puv = vLocal.xz / uPaintExtent + 0.5;\n"
    "    if (vLocalUp > 0.5 && all(greaterThanEqual(puv, vec2(0.0))) && all(lessThanEqual(puv, vec2(1.0)))) {\n"
    // The paint texture is coarse (a few texels per unit); its coverage is cut at a
    // level instead of shown as it is, so strokes get crisp edges rather than blurred
    // texel steps.
    "        vec4 raw = texture(uPaintTex, puv);\n"
    "        vec4 w = max(fwidth(raw) * 0.75, vec4(0.015));\n"
    "        vec4 p = smoothstep(vec4(0.42) - w, vec4(0.42) + w, raw);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[0].rgb, p.r * uSplat[0].a);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[1].rgb, p.g * uSplat[1].a);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[2].rgb, p.b * uSplat[2].a);\n"
    "        albedo.rgb = mix(albedo.rgb, uSplat[3].rgb, p.a * uSplat[3].a);\n"
    "    }\n"
    "#endif\n"
    "    float wrap = clamp((dot(n, uLightDir) + 0.45) / 1.45, 0.0, 1.0);\n"
    "    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);\n"
    "    vec3 c = albedo.rgb * (ambient + uLightColor * wrap);\n"
    // Scenery (height-fogged) shows its emission as its own flat colour, shaded a
    // little by the light; everything else adds emission as a glow.
    "    if (uHeightFog.a > 0.0)\n"
    "        c = max(c, uEmission * (0.75 + 0.25 * wrap));\n"
    "    else\n"
    "        c += uEmission;\n"
    "    vec3 v = normalize(uCamPos - vWorld);\n"
    "    vec3 h = normalize(uLightDir + v);\n"
    "    float s = pow(max(dot(n, h), 0.0), mix(12.0, 120.0, uGloss));\n"
    "    c += uLightColor * s * uGloss * 0.7;\n"
    "    float rim = 1.0 - max(dot(n, v), 0.0);\n"
    "    c += uSky * rim * rim * rim * 0.12;\n"
    "    oColor = vec4(ApplyFog(min(c, vec3(1.0))), albedo.a);\n"
    "}\n";

// The features a lit variant may have: bit i of the variant number turns on
// kLitFeatureDefines[i], put into the fragment source after its #version line.
enum LitFeature : unsigned { kLitTexture = 1, kLitPaint = 2 };
inline constexpr int kLitVariants = 4;
inline constexpr const char* kLitFeatureDefines[] = {"#define TINTS_TEX\n", "#define TINTS_PAINT\n"};

inline constexpr const char* kTrailVertex =
    "#version 300 es\n"
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in float aAlpha;\n"
    "uniform mat4 uViewProj;\n" TINTS_FOG_VERTEX
    "out float vAlpha;\n"
    "void main() {\n"
    "    vAlpha = aAlpha;\n"
    "    vFog = FogAt(aPos);\n"
    "    gl_Position = uViewProj * vec4(aPos, 1.0);\n"
    "}\n";

// Paint ribbons are unlit: they show the palette colour as it is.
inline constexpr const char* kTrailFragment =
    "#version 300 es\n"
    "precision highp float;\n"
    "in float vAlpha;\n"
    "uniform vec4 uColor;\n"
    "uniform vec3 uEmission;\n" TINTS_FOG_FRAGMENT
    "out vec4 oColor;\n"
    "void main() {\n"
    "    vec3 c = min(uColor.rgb + uEmission * 0.35, vec3(1.0));\n"
    "    oColor = vec4(ApplyFog(c), uColor.a * vAlpha);\n"
    "}\n";

#undef TINTS_FOG_VERTEX
#undef TINTS_FOG_FRAGMENT

}  // namespace tints::render::shaders
