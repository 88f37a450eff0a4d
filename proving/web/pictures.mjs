// Pictures of the page as the checks read them: a screenshot decoded in-process (pngjs) into RGBA
// bytes, cut to a box, and compared pixel by pixel with a tolerance of a few levels per channel,
// as GL conformance suites probe pixels.
import {PNG} from 'pngjs';

export const kTolerance = 10; // levels in 255

// A picture: {width, height, data}, data as RGBA bytes.
export function decode(png) {
  const {width, height, data} = PNG.sync.read(png);
  return {width, height, data};
}

// The part of a picture inside a box in its own pixels, clipped to the picture.
export function crop(image, box) {
  const x0 = Math.max(box.x, 0);
  const y0 = Math.max(box.y, 0);
  const width = Math.max(Math.min(box.width, image.width - x0), 0);
  const height = Math.max(Math.min(box.height, image.height - y0), 0);
  const data = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const from = ((y0 + y) * image.width + x0) * 4;
    image.data.copy(data, y * width * 4, from, from + width * 4);
  }
  return {width, height, data};
}

export function samePicture(a, b) {
  return a.width === b.width && a.height === b.height && a.data.equals(b.data);
}

// The share of pixels whose three colour channels all lie within `tolerance` levels.
export function shareWithin(a, b, tolerance = kTolerance) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`pictures of different sizes: ${a.width}x${a.height}, ${b.width}x${b.height}`);
  }
  let within = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (
      Math.abs(a.data[i] - b.data[i]) <= tolerance &&
      Math.abs(a.data[i + 1] - b.data[i + 1]) <= tolerance &&
      Math.abs(a.data[i + 2] - b.data[i + 2]) <= tolerance
    ) {
      ++within;
    }
  }
  return within / (a.width * a.height);
}

// The share of the picture that its commonest colour covers: near 1 for a blank or one-colour
// canvas, far below for the walk-through's floor, fog and cubes.
export function commonestShare(picture) {
  const counts = new Map();
  for (let i = 0; i < picture.data.length; i += 4) {
    const colour = picture.data.readUInt32BE(i);
    counts.set(colour, (counts.get(colour) || 0) + 1);
  }
  return Math.max(...counts.values()) / (picture.width * picture.height);
}
