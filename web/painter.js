// cubewalk's painter: draws on the page's canvas the frames that the page's WebGL back end
// (webgl.js) sends it, and keeps the context and the shader program they are drawn with. A script
// of its own, outside the program, loaded twice over: the page's worker runs it where the browser
// has WebGL in workers (the canvas handed over), and the page loads it for browsers without
// (WebKit), where it draws in the page. Neither needs to build it from source at run time, which
// the page's Content-Security-Policy does not allow. What it makes refers to nothing of the program
// that asks for it, so that a program that has ended is not held by the painter the canvas keeps
// for the next.
// The painter on `canvas` (an OffscreenCanvas in a worker, or the page's canvas): it is given
// messages (the function it returns) and answers through `send`. A message may carry, in this
// order: the drawing buffer's `size` and the window's (in the program's pixels) as [buffer
// width, height, window width, height]; `make`, to make the context and the shader program
// (answered {made: what failed, or null; context: whether there is one}); a `viewport` set
// between frames; a `frame` to draw; `release`, to let go of the shader program for a program
// to come. It answers {lost} when the browser takes the context away and {restored: what
// failed, or null} when it gives it back and the shader program is made again.
var cubewalkPainter = function (canvas, send) {
  var gl = null,
    built = false,
    fogDensity = null,
    fogColor = null,
    program = null,
    buffer = null,
    windowWidth = 1,
    windowHeight = 1,
    viewport = [0, 0, 1, 1]; // as the program last set it, in its pixels

  // The viewport scaled from the window to the drawing buffer's real size, which a browser may
  // cap below the canvas's.
  var applyViewport = function () {
    if (!gl) return;
    var sx = gl.drawingBufferWidth / windowWidth,
      sy = gl.drawingBufferHeight / windowHeight;
    gl.viewport(
      Math.round(viewport[0] * sx),
      Math.round(viewport[1] * sy),
      Math.round(viewport[2] * sx),
      Math.round(viewport[3] * sy),
    );
  };
  // Makes the shader program and the vertex buffer in the context: at the start, and again
  // when a lost context comes back without them. Returns what failed, in words, or null.
  var build = function () {
    var vertexShader =
      'attribute vec4 position; attribute vec4 color;' +
      'attribute float eyeDistance; varying vec4 vColor; varying float vEyeDistance;' +
      'void main() { gl_Position = position; vColor = color; vEyeDistance = eyeDistance; }';
    // Exponential fog, from the eye distance interpolated between the vertices.
    var fragmentShader =
      '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n' +
      'precision mediump float;\n#endif\n' +
      'uniform float fogDensity; uniform vec3 fogColor;' +
      'varying vec4 vColor; varying float vEyeDistance;' +
      'void main() { float f = clamp(exp(-fogDensity * vEyeDistance), 0.0, 1.0);' +
      'gl_FragColor = vec4(mix(fogColor, vColor.rgb, f), vColor.a); }';
    program = gl.createProgram();
    var stages = [
      ['vertex', gl.VERTEX_SHADER, vertexShader],
      ['fragment', gl.FRAGMENT_SHADER, fragmentShader],
    ];
    var shaders = stages.map(function (stage) {
      var shader = gl.createShader(stage[1]);
      gl.shaderSource(shader, stage[2]);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
      return shader;
    });
    ['position', 'color', 'eyeDistance'].forEach(function (name, index) {
      gl.bindAttribLocation(program, index, name);
      gl.enableVertexAttribArray(index);
    });
    gl.linkProgram(program);
    // Each status asked waits on the GPU: the shaders' only where the program did not link.
    var failure = null;
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      for (var i = 0; i < stages.length && !failure; ++i) {
        if (!gl.getShaderParameter(shaders[i], gl.COMPILE_STATUS)) {
          failure =
            'the ' +
            stages[i][0] +
            ' shader did not compile: ' +
            (gl.getShaderInfoLog(shaders[i]) || '(no log)').trim();
        }
      }
      failure =
        failure ||
        'the shader program did not link: ' + (gl.getProgramInfoLog(program) || '(no log)').trim();
    }
    // Gone with the program, when it goes.
    shaders.forEach(function (shader) {
      gl.deleteShader(shader);
    });
    if (failure) return failure;
    gl.useProgram(program);
    fogDensity = gl.getUniformLocation(program, 'fogDensity');
    fogColor = gl.getUniformLocation(program, 'fogColor');
    buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    var stride = 36; // a WebGLVertex
    gl.vertexAttribPointer(0, 4, gl.FLOAT, false, stride, 0);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, stride, 16);
    gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 32);
    built = true;
    applyViewport();
    return null;
  };
  // A draw as kept in the frame: at `at`, the 11 words of its state, then its vertices.
  var draw = function (words, at, count) {
    var state = new Uint32Array(words.buffer, at * 4, 11);
    state[0] ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
    state[1] ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
    gl.depthFunc(state[2]);
    gl.blendFunc(state[3], state[4]);
    gl.uniform1f(fogDensity, state[5] ? words[at + 6] : 0);
    gl.uniform3f(fogColor, words[at + 7], words[at + 8], words[at + 9]);
    gl.bufferData(gl.ARRAY_BUFFER, words.subarray(at + 11, at + 11 + count * 9), gl.STREAM_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, count);
  };
  // A frame: the drawing buffer's size, then each call (clear 1, viewport 2, draw 3) and its
  // arguments, as 32-bit words.
  var paint = function (frame) {
    var floats = new Float32Array(frame.buffer);
    for (var at = 2; at < frame.length;) {
      switch (frame[at]) {
        case 1:
          gl.clearColor(floats[at + 2], floats[at + 3], floats[at + 4], floats[at + 5]);
          gl.clearDepth(floats[at + 6]);
          gl.clear(frame[at + 1]);
          at += 7;
          break;
        case 2:
          viewport = Array.from(frame.subarray(at + 1, at + 5), function (word) {
            return word | 0;
          });
          applyViewport();
          at += 5;
          break;
        default:
          draw(floats, at + 2, frame[at + 1]);
          at += 13 + 9 * frame[at + 1];
      }
    }
  };

  // A lost context is given back only if the page says it wants it (preventDefault).
  canvas.addEventListener('webglcontextlost', function (event) {
    event.preventDefault();
    send({lost: true});
  });
  canvas.addEventListener('webglcontextrestored', function () {
    send({restored: built ? build() : null});
  });
  return function (message) {
    var size = message.size;
    if (size) {
      // Each width or height given makes the buffer anew (a wait on the GPU): only a new one.
      if (canvas.width !== size[0]) canvas.width = size[0];
      if (canvas.height !== size[1]) canvas.height = size[1];
      windowWidth = size[2];
      windowHeight = size[3];
      applyViewport();
    }
    if (message.make) {
      // The program's window asks for a depth buffer; a program that asks for none does not
      // use it either. The next program on the canvas has the same context (Firefox refuses
      // to give a worker's canvas its context again).
      gl =
        gl ||
        canvas.getContext('webgl', {
          alpha: false,
          depth: true,
          stencil: false,
          antialias: false,
        });
      send({made: gl ? build() : 'WebGL is not available in this browser', context: !!gl});
    }
    if (message.viewport) {
      viewport = message.viewport;
      applyViewport();
    }
    if (message.frame && built && !gl.isContextLost()) paint(message.frame);
    if (message.release && built) {
      built = false;
      gl.deleteProgram(program);
      gl.deleteBuffer(buffer);
    }
  };
};

// The painter in the page, for `painter`, the object the canvas keeps it in: the answers go to
// painter.answer, which each program sets, in a task of their own, as from a worker: not inside
// the size observer's report that asks for the context, where the program's start would lay the
// page out again.
var cubewalkPainterInPage = function (canvas, painter) {
  return cubewalkPainter(canvas, function (message) {
    setTimeout(function () {
      painter.answer(message);
    }, 0);
  });
};

// In the worker: the first message hands over the canvas, and each after it is the painter's.
if (typeof WorkerGlobalScope !== 'undefined') {
  onmessage = function (first) {
    var paint = cubewalkPainter(first.data.canvas, function (message) {
      postMessage(message);
    });
    onmessage = function (event) {
      paint(event.data);
    };
  };
}
