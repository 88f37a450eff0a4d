// The walk-through as a three.js user would write it, for the page's side-by-side figures
// (bench/web-measure): a white floor, a hundred translucent cubes of random colour in grey fog,
// 640x480, w/a/s/d walk a tenth of a unit a press, F11 toggles fullscreen, Esc stops drawing.
// Written the library's way, not cubewalk's: a mesh and a material per cube, the renderer's own
// animation loop (one frame per animation frame), Math.random, and FogExp2, the library's nearest
// to the exponential fog cubewalk draws.
import {
  BoxGeometry,
  Color,
  FogExp2,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  PlaneGeometry,
  Scene,
  WebGLRenderer,
} from 'three';

const kGrey = 0x808080;
const kCubes = 100;
const kFieldSpan = 30;
const kFloorDrop = -0.3;
const kCubeLift = 0.4;
const kStep = 0.1;

const canvas = document.getElementById('canvas');
const renderer = new WebGLRenderer({canvas});
renderer.setPixelRatio(window.devicePixelRatio);
renderer.setSize(640, 480);

const scene = new Scene();
scene.background = new Color(kGrey);
scene.fog = new FogExp2(kGrey, 0.1);

const camera = new PerspectiveCamera(45, 640 / 480, 0.1, 100);
camera.position.set(0, 0, 1);

const floor = new Mesh(new PlaneGeometry(200, 200), new MeshBasicMaterial({color: 0xffffff}));
floor.rotation.x = -Math.PI / 2;
floor.position.y = kFloorDrop;
scene.add(floor);

const box = new BoxGeometry(1, 1, 1);
for (let i = 0; i < kCubes; ++i) {
  const material = new MeshBasicMaterial({
    color: new Color(Math.random(), Math.random(), Math.random()),
    transparent: true,
    opacity: Math.random(),
  });
  const cube = new Mesh(box, material);
  cube.position.set(
    (Math.random() - 0.5) * kFieldSpan,
    kFloorDrop + kCubeLift,
    (Math.random() - 0.5) * kFieldSpan,
  );
  cube.rotation.y = Math.random() * 2 * Math.PI;
  scene.add(cube);
}

// The floor goes with the viewer, as cubewalk's stays under the eye.
const moves = {w: [0, -kStep], s: [0, kStep], a: [-kStep, 0], d: [kStep, 0]};
const step = (move) => {
  camera.position.x += move[0];
  camera.position.z += move[1];
  floor.position.x = camera.position.x;
  floor.position.z = camera.position.z;
};
// Buttons to walk with on a touch screen, as cubewalk's page has, each a step as its finger lands.
for (const button of document.querySelectorAll('#controls button')) {
  button.addEventListener('pointerdown', () => step(moves[button.dataset.key]));
}
window.addEventListener('keydown', (event) => {
  const move = moves[event.key];
  if (move) {
    step(move);
  } else if (event.key === 'F11') {
    event.preventDefault();
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      canvas.requestFullscreen().catch(() => {});
    }
  } else if (event.key === 'Escape') {
    renderer.setAnimationLoop(null);
  }
});
document.addEventListener('fullscreenchange', () => {
  const full = document.fullscreenElement === canvas;
  const width = full ? window.innerWidth : 640,
    height = full ? window.innerHeight : 480;
  renderer.setSize(width, height);
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
});

renderer.setAnimationLoop(() => renderer.render(scene, camera));
