// The blur of the drawing context's shadows, over an 8-bit coverage mask.
#pragma once

namespace platform {

// Blurs the `width` × `height` mask at `data` (rows `stride` bytes apart) in place by three box
// passes of `radius` pixels each side (at most 127), each across the rows and then down the
// columns; together close to a Gaussian of sigma radius / 0.94. Pixels beyond the mask count as
// clear, and the bytes between a row's end and the next row are left as they are. A pass
// averages a window by multiplying its sum by a 16-bit reciprocal of its size, so the values are
// those of exactly that arithmetic.
void blurMaskByBoxes(unsigned char* data, int width, int height, int stride, int radius);

} // namespace platform
