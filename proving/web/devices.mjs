// The screens the page is tried on, as puppeteer's viewports: phones held upright and turned, with
// touch (the smallest still sold, 320 by 568 CSS pixels; a common 360 by 640; a large 412 by 915
// at devicePixelRatio 2.625, and turned), and a desktop browser's window.
export const kPortrait = {
  width: 412,
  height: 915,
  deviceScaleFactor: 2.625,
  isMobile: true,
  hasTouch: true,
  isLandscape: false,
};
export const kLandscape = {...kPortrait, width: 915, height: 412, isLandscape: true};
export const kPhones = {
  '320 by 568': {...kPortrait, width: 320, height: 568, deviceScaleFactor: 2},
  '360 by 640': {...kPortrait, width: 360, height: 640, deviceScaleFactor: 3},
  '412 by 915': kPortrait,
  '915 by 412, turned': kLandscape,
};
export const kDesktop = {width: 1024, height: 768, deviceScaleFactor: 1};
