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
// (answered {made: what failed, or null; context: whether there is one; instancing: whether it
// draws a mesh's placings, a call of the frame's that webgl.js then may send}); a `viewport` set
// between frames; a `frame` to draw; `release`, to let go of the shader program for a program
// to come. It answers {lost} when the browser takes the context away and {restored: what
// failed, or null} when it gives it back and the shader program is made again.
//
// Where it is given `nextFrame` (a worker's requestAnimationFrame), the painter paces the page's
// frames: after each `frame`, and after `next` (the page's frame repeated the picture, so none
// was sent), it answers {shown} at the browser's next animation frame, and the page draws its next
// frame then (its answer to `make` says {paced}). The page's main thread then asks the browser for
// no animation frames of its own, and the browser has no rendering of the page to do for each
// frame shown: the picture reaches the screen from here.
var cubewalkPainter = function (canvas, send, nextFrame) {
  // The vertex shader's attributes, by their indices.
  var kAttributes = [
    'position',
    'color',
    'eyeDistance',
    'placing0',
    'placing1',
    'placing2',
    'placing3',
  ];
  var gl = null,
    built = false,
    fogDensity = null,
    fogColor = null,
    placed = null,
    projection = null,
    program = null,
    buffer = null, // a batch's vertices
    corners = null, // a placed mesh's corners
    placings = null, // its placings
    instanced = null, // ANGLE_instanced_arrays, where the context has it
    layouts = null, // how the vertex shader's attributes are read: for a batch, for placings
    layout = null, // the one in use
    // What the context was last given, so that a frame like the one before (the same state, the
    // same mesh, the same projection) costs WebGL only what differs.
    given = {},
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
    // A vertex of a batch comes in clip space with its colour and eye distance; a corner of a
    // placed mesh in object space, taken through its placing's modelview and the projection, with
    // the placing's colour and the fog from its eye-space depth, as the layer takes a batch's.
    var vertexShader =
      'attribute vec4 position; attribute vec4 color; attribute float eyeDistance;' +
      'attribute vec4 placing0; attribute vec4 placing1; attribute vec4 placing2;' +
      'attribute vec4 placing3; uniform bool placed; uniform mat4 projection;' +
      'varying vec4 vColor; varying float vEyeDistance;' +
      'void main() { vColor = color; if (placed) {' +
      'vec4 eye = mat4(placing0, placing1, placing2, placing3) * position;' +
      'gl_Position = projection * eye; vEyeDistance = abs(eye.z);' +
      '} else { gl_Position = position; vEyeDistance = eyeDistance; } }';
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
    kAttributes.forEach(function (name, index) {
      gl.bindAttribLocation(program, index, name);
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
    placed = gl.getUniformLocation(program, 'placed');
    projection = gl.getUniformLocation(program, 'projection');
    buffer = gl.createBuffer();
    corners = gl.createBuffer();
    placings = gl.createBuffer();
    instanced = gl.getExtension('ANGLE_instanced_arrays');
    given = {};
    layouts = {
      batch: makeLayout(function () {
        attributes(buffer, 36, 0, [
          [0, 4, 0],
          [1, 4, 4],
          [2, 1, 8],
        ]);
        leaveOff([3, 4, 5, 6]);
      }),
      placings: makeLayout(function () {
        attributes(corners, 12, 0, [[0, 3, 0]]);
        attributes(placings, 80, 1, [
          [3, 4, 0],
          [4, 4, 4],
          [5, 4, 8],
          [6, 4, 12],
          [1, 4, 16],
        ]);
        leaveOff([2]);
      }),
    };
    layout = null;
    built = true;
    applyViewport();
    return null;
  };
  // Calls `apply` with `value` unless the context was last given the same for `what`.
  var give = function (what, value, apply) {
    if (given[what] === value) return;
    given[what] = value;
    apply(value);
  };
  // The same for an array of numbers, kept as a copy.
  var giveArray = function (what, array, apply) {
    var last = given[what];
    var same = last !== undefined && last.length === array.length;
    for (var i = 0; same && i < array.length; ++i) same = last[i] === array[i];
    if (same) return;
    given[what] = array.slice();
    apply(array);
  };
  // The state a draw is kept with: at `at`, its 11 words.
  var applyState = function (words, at) {
    var state = new Uint32Array(words.buffer, at * 4, 11);
    give('blend', state[0], function (on) {
      on ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
    });
    give('depthTest', state[1], function (on) {
      on ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
    });
    give('depthFunc', state[2], function (func) {
      gl.depthFunc(func);
    });
    giveArray('blendFunc', state.subarray(3, 5), function (factors) {
      gl.blendFunc(factors[0], factors[1]);
    });
    give('fogDensity', state[5] ? words[at + 6] : 0, function (density) {
      gl.uniform1f(fogDensity, density);
    });
    giveArray('fogColor', words.subarray(at + 7, at + 10), function (color) {
      gl.uniform3f(fogColor, color[0], color[1], color[2]);
    });
  };
  // The attributes read from `source`, each [index, size, offset in floats], with the stride in
  // bytes and the divisor (1: a value per placing).
  var attributes = function (source, stride, divisor, list) {
    gl.bindBuffer(gl.ARRAY_BUFFER, source);
    list.forEach(function (attribute) {
      gl.enableVertexAttribArray(attribute[0]);
      gl.vertexAttribPointer(attribute[0], attribute[1], gl.FLOAT, false, stride, attribute[2] * 4);
      if (instanced) instanced.vertexAttribDivisorANGLE(attribute[0], divisor);
    });
  };
  var leaveOff = function (indices) {
    indices.forEach(function (index) {
      gl.disableVertexAttribArray(index);
    });
  };
  // A layout of the attributes, made by `setUp`: kept in a vertex array object where the context
  // has them (OES_vertex_array_object), and set up anew each time it is taken where not.
  var makeLayout = function (setUp) {
    var arrays = gl.getExtension('OES_vertex_array_object');
    if (!arrays) return setUp;
    var array = arrays.createVertexArrayOES();
    arrays.bindVertexArrayOES(array);
    setUp();
    arrays.bindVertexArrayOES(null);
    var bind = function () {
      arrays.bindVertexArrayOES(array);
    };
    bind.release = function () {
      arrays.deleteVertexArrayOES(array);
    };
    return bind;
  };
  var take = function (name) {
    if (layout === name) return;
    layout = name;
    layouts[name]();
    gl.uniform1i(placed, name === 'placings' ? 1 : 0);
  };
  var upload = function (target, data) {
    gl.bindBuffer(gl.ARRAY_BUFFER, target);
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.STREAM_DRAW);
  };
  // A draw as kept in the frame: at `at`, the 11 words of its state, then its vertices (a
  // WebGLVertex is 9 floats).
  var draw = function (words, at, count) {
    applyState(words, at);
    take('batch');
    upload(buffer, words.subarray(at + 11, at + 11 + count * 9));
    gl.drawArrays(gl.TRIANGLES, 0, count);
  };
  // A mesh's placings as kept in the frame: at `at`, the 11 words of the state, the projection
  // (16), the mesh's corners (3 each) and the placings (a modelview of 16 and a colour of 4 each).
  var drawPlacings = function (words, at, cornerCount, count) {
    // A context given back without the extension: the page sends no more placings (webgl.js).
    if (!instanced) return;
    applyState(words, at);
    take('placings');
    var mesh = at + 27,
      placing = mesh + cornerCount * 3;
    giveArray('projection', words.subarray(at + 11, at + 27), function (matrix) {
      gl.uniformMatrix4fv(projection, false, matrix);
    });
    giveArray('corners', words.subarray(mesh, placing), function (data) {
      upload(corners, data);
    });
    upload(placings, words.subarray(placing, placing + count * 20));
    instanced.drawArraysInstancedANGLE(gl.TRIANGLES, 0, cornerCount, count);
  };
  // A frame: the drawing buffer's size, then each call (clear 1, viewport 2, draw 3, placings 4)
  // and its arguments, as 32-bit words.
  var paint = function (frame) {
    var floats = new Float32Array(frame.buffer);
    for (var at = 2; at < frame.length;) {
      switch (frame[at]) {
        case 1:
          giveArray('clearColor', floats.subarray(at + 2, at + 6), function (color) {
            gl.clearColor(color[0], color[1], color[2], color[3]);
          });
          give('clearDepth', floats[at + 6], function (depth) {
            gl.clearDepth(depth);
          });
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
        case 3:
          draw(floats, at + 2, frame[at + 1]);
          at += 13 + 9 * frame[at + 1];
          break;
        default:
          drawPlacings(floats, at + 3, frame[at + 1], frame[at + 2]);
          at += 3 + 27 + 3 * frame[at + 1] + 20 * frame[at + 2];
      }
    }
  };

  // A lost context is given back only if the page says it wants it (preventDefault).
  canvas.addEventListener('webglcontextlost', function (event) {
    event.preventDefault();
    send({lost: true});
  });
  canvas.addEventListener('webglcontextrestored', function () {
    send({restored: built ? build() : null, instancing: !!instanced});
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
      send({
        made: gl ? build() : 'WebGL is not available in this browser',
        context: !!gl,
        paced: !!nextFrame,
        instancing: !!instanced,
      });
    }
    if (message.viewport) {
      viewport = message.viewport;
      applyViewport();
    }
    if (message.frame && built && !gl.isContextLost()) paint(message.frame);
    if (nextFrame && (message.frame || message.next)) {
      nextFrame(function () {
        send({shown: true});
      });
    }
    if (message.release && built) {
      built = false;
      gl.deleteProgram(program);
      [buffer, corners, placings].forEach(function (made) {
        gl.deleteBuffer(made);
      });
      Object.keys(layouts).forEach(function (name) {
        if (layouts[name].release) layouts[name].release();
      });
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
    var paint = cubewalkPainter(
      first.data.canvas,
      function (message) {
        postMessage(message);
      },
      self.requestAnimationFrame && self.requestAnimationFrame.bind(self),
    );
    onmessage = function (event) {
      paint(event.data);
    };
  };
}
