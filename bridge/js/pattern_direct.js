// The direct pattern: calls go from the page to the shell with no isolating
// frame in between, so the pattern entry passes each call on untouched.
(function () {
  'use strict';
  const bridge = window.__NAME_bridge_object__;

  function deepFreeze(value) {
    for (const key of Reflect.ownKeys(value)) {
      const member = value[key];
      if (member !== null && typeof member === 'object') deepFreeze(member);
    }
    return Object.freeze(value);
  }

  Object.defineProperties(bridge, {
    pattern: { value: deepFreeze({ pattern: 'direct' }), enumerable: true },
    // `post` is defined by the bridge script, which runs after this one, so it
    // is looked up per call.
    dispatch: { value: (message) => bridge.post(message), enumerable: true },
  });
})();
