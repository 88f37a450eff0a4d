// Waiting for a condition, as every check and measure of the page waits: polled until it holds or
// a deadline generous enough for a loaded machine has passed, never a fixed pause and one look.
import {setTimeout as delay} from 'node:timers/promises';

export const kTimeoutMs = 60000;
// How often a condition is asked again: often enough that a wait ends soon after it holds, seldom
// enough that asking does not load the browser.
const kPollMs = 50;

// Resolves to the first truthy value of `condition()` (which may be async); rejects once the
// deadline has passed, naming `what`.
export async function waitFor(condition, what, timeout = kTimeoutMs) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`still not true after ${timeout} ms: ${what}`);
    await delay(kPollMs);
  }
}

// Whether the condition comes true before the deadline.
export function becomes(condition, what, timeout = kTimeoutMs) {
  return waitFor(condition, what, timeout).then(
    () => true,
    () => false,
  );
}
