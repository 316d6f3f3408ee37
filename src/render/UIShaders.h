// GLSL ES 3.00 sources of the UI pass: one shader draws every sprite shape as a
// distance function (so edges stay smooth at any window size) and every glyph
// from the distance-field font atlas.
//
// A software rasteriser runs both sides of every branch that depends on a vertex
// value, so one shader for all of it would pay for every shape (and the glyph
// lookup) at every pixel. It comes in three variants instead (kUIVariantDefines):
// glyphs only; the plain shapes and straight fills that the HUD draws all the time;
// and everything. UIRenderer draws each run of quads with the cheapest variant that
// holds all of them, and a variant computes exactly what the full one would.
#pragma once

namespace tints::render::shaders {

inline constexpr const char* kUIVertex = R"(#version 300 es
layout(location = 0) in vec2 aPos;     // viewport pixels
layout(location = 1) in vec2 aLocal;   // shape: pixels from the rect centre; text: atlas uv
layout(location = 2) in vec2 aHalf;    // shape: half size in pixels; text: (threshold, pixels per atlas pixel)
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aParams;  // kind, fill method, fill amount, clockwise
uniform vec2 uViewport;
out vec2 vLocal;
out vec2 vHalf;
out vec4 vColor;
flat out vec4 vParams;
void main() {
    vLocal = aLocal;
    vHalf = aHalf;
    vColor = aColor;
    vParams = aParams;
    gl_Position = vec4(aPos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUIFragment = R"(#version 300 es
precision highp float;
in vec2 vLocal;
in vec2 vHalf;
in vec4 vColor;
flat in vec4 vParams;
uniform sampler2D uAtlas;
uniform float uPxPerUnit;  // screen pixels per canvas unit
out vec4 oColor;

const float PI = 3.14159265;

float sdBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float sdStar5(vec2 p, float r, float rf) {
    const vec2 k1 = vec2(0.809016994375, -0.587785252292);
    const vec2 k2 = vec2(-k1.x, k1.y);
    p.x = abs(p.x);
    p -= 2.0 * max(dot(k1, p), 0.0) * k1;
    p -= 2.0 * max(dot(k2, p), 0.0) * k2;
    p.x = abs(p.x);
    p.y -= r;
    vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
    float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
    return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
float sdTriangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
    vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
    vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                     vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                 vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}
float sdSegment(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}
float sdHeart(vec2 p) {
    p.x = abs(p.x);
    if (p.y + p.x > 1.0) return sqrt(dot(p - vec2(0.25, 0.75), p - vec2(0.25, 0.75))) - sqrt(2.0) / 4.0;
    return sqrt(min(dot(p - vec2(0.0, 1.0), p - vec2(0.0, 1.0)),
                    dot(p - 0.5 * max(p.x + p.y, 0.0), p - 0.5 * max(p.x + p.y, 0.0)))) * sign(p.x - p.y);
}

// Distance in pixels to the shape's edge (negative inside) and a shading factor.
float Shape(int kind, vec2 p, vec2 h, out float shade) {
    float m = min(h.x, h.y);
    shade = 1.0;
    if (kind == 1) return sdBox(p, h, 0.0);                          // rect
    if (kind == 2) return sdBox(p, h, min(m * 0.45, 56.0 * uPxPerUnit));  // round: corners of up to 56 units
    if (kind == 3) return sdBox(p, h, m);                            // pill
    if (kind == 4) return (length(p / h) - 1.0) * m;                 // circle / ellipse
    if (kind == 5) {                                                 // ring
        float r = length(p / h) * m;
        float t = m * 0.16;
        return abs(r - (m - t)) - t;
    }
#ifndef TINTS_UI_PLAIN
    if (kind == 6) return sdStar5(p / m, 0.95, 0.45) * m;            // star
    if (kind == 7) return sdTriangle(p, vec2(-h.x, -h.y), vec2(h.x, -h.y), vec2(0.0, h.y));  // triangle
    if (kind == 8) return sdTriangle(p, vec2(-h.x, -h.y), vec2(h.x, 0.0), vec2(-h.x, h.y));  // play
    if (kind == 9) {                                                 // arrow to the right
        float shaft = sdBox(p - vec2(-h.x * 0.3, 0.0), vec2(h.x * 0.7, h.y * 0.22), 0.0);
        float head = sdTriangle(p, vec2(0.1 * h.x, -h.y), vec2(h.x, 0.0), vec2(0.1 * h.x, h.y));
        return min(shaft, head);
    }
    if (kind == 10) return sdHeart(p / m * vec2(0.5, 0.5) * 1.1 + vec2(0.0, 0.55)) * m * 1.8;  // heart
    if (kind == 11) {                                                // check mark
        float w = m * 0.16;
        return min(sdSegment(p, vec2(-0.75, 0.0) * m, vec2(-0.25, -0.5) * m),
                   sdSegment(p, vec2(-0.25, -0.5) * m, vec2(0.75, 0.55) * m)) - w;
    }
    if (kind == 12) {                                                // cross
        float w = m * 0.16;
        return min(sdSegment(p, vec2(-0.65) * m, vec2(0.65) * m),
                   sdSegment(p, vec2(-0.65, 0.65) * m, vec2(0.65, -0.65) * m)) - w;
    }
#endif
    if (kind == 13) {                                                // coin: disc with a rim line
        float r = length(p / h) * m;
        shade = (abs(r - m * 0.72) < m * 0.07) ? 0.78 : 1.0;
        return r - m;
    }
    if (kind == 14) {                                                // soft glow
        float r = length(p / h);
        shade = pow(clamp(1.0 - r, 0.0, 1.0), 1.6);
        return r - 1.0;
    }
#ifndef TINTS_UI_PLAIN
    if (kind == 16) {                                                // gear: eight teeth round a hole
        float r = length(p / h);
        float a = atan(p.y, p.x);
        float teeth = 0.74 + 0.2 * smoothstep(-0.35, 0.35, cos(8.0 * a));
        return max(r - teeth, 0.3 - r) * m;
    }
#endif
    if (kind == 15) {                                                // vertical gradient, light on top
        shade = mix(0.78, 1.08, p.y / h.y * 0.5 + 0.5);
        return sdBox(p, h, 0.0);
    }
    return sdBox(p, h, 0.0);
}

void main() {
    vec4 c = vColor;
#ifdef TINTS_UI_TEXT
    {
        // Text: vHalf.x is the edge threshold (lower draws an outline), vHalf.y the
        // screen pixels per atlas pixel.
        float s = texture(uAtlas, vLocal).r;
        float w = clamp(0.7 * fwidth(s), 0.004, 0.25);
        c.a *= smoothstep(vHalf.x - w, vHalf.x + w, s);
    }
#else
    {
        int kind = int(vParams.x + 0.5);
        float shade;
        float d = Shape(kind, vLocal, vHalf, shade);
        c.a *= clamp(0.5 - d, 0.0, 1.0);
        if (kind == 14) c.a *= shade; else c.rgb *= shade;
        int method = int(vParams.y + 0.5);
        float fill = vParams.z;
        if (method == 1) {
            if ((vLocal.x + vHalf.x) > fill * 2.0 * vHalf.x) discard;
        } else if (method == 2) {
            if ((vLocal.y + vHalf.y) > fill * 2.0 * vHalf.y) discard;
        }
#ifndef TINTS_UI_PLAIN
        else if (method == 3) {
            // Radial from the top; clockwise unless the last parameter says otherwise.
            float a = atan(vLocal.x, vLocal.y);
            float f = (a < 0.0 ? a + 2.0 * PI : a) / (2.0 * PI);
            if (vParams.w < 0.5) f = 1.0 - f;
            if (f > fill) discard;
        }
#endif
    }
#endif
    if (c.a <= 0.0) discard;
    oColor = c;
}
)";

// The variants, cheapest first: glyphs; the shapes of kinds 1-5 and 13-15 with no
// fill or a straight one; every shape and fill.
enum UIVariant : int { kUIText = 0, kUIPlain = 1, kUIFull = 2 };
inline constexpr int kUIVariants = 3;
inline constexpr const char* kUIVariantDefines[kUIVariants] = {"#define TINTS_UI_TEXT\n", "#define TINTS_UI_PLAIN\n",
                                                               ""};

// The cheapest variant that draws a quad of this kind (0 = glyph) and fill method.
constexpr UIVariant UIVariantOf(int kind, int fillMethod) {
    if (kind == 0) return kUIText;
    const bool plainShape = (kind >= 1 && kind <= 5) || (kind >= 13 && kind <= 15);
    return plainShape && fillMethod <= 2 ? kUIPlain : kUIFull;
}

}  // namespace tints::render::shaders
