/* For the end-to-end tests only, never installed with the program: unsafe mode lets the test
 * call the Shell's Eval and Screenshot methods from gdbus. */
'use strict';

class TestHelper {
    enable() {
        this._wasUnsafe = global.context.unsafe_mode;
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = this._wasUnsafe;
    }
}

function init() {
    return new TestHelper();
}
