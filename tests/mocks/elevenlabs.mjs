// Stand-in for the ElevenLabs API: sound generation in every output format the page asks for,
// answered the way real accounts answer it, plan refusals and credit limits included.
import { SOUND, CORS, json, Gate } from './fixtures.mjs';
import { answer, seen } from './answer.mjs';

export const EL_BASE = 'https://api.elevenlabs.io';
export const EL_KEY = 'sk_test_0123456789abcdef';
// A key restricted to sound generation: it may not read the user or the subscription.
export const EL_SCOPED_KEY = 'sk_scoped_0123456789abcdef';

// The lowest plan that may use each output format; wav_48000 is not offered for sound effects.
const PLAN_ORDER = ['free', 'starter', 'creator', 'pro', 'scale', 'business'];
const FORMAT_PLAN = { mp3_44100_128: 'free', mp3_44100_192: 'creator', pcm_48000: 'pro', pcm_44100: 'pro' };
const TIER_NAME = { free: 'Free', creator: 'Creator', pro: 'Pro' };

// A plan refusal as accounts get it: 403 naming the tier that would allow the format.
export const refusal = (format, tier) => [
  403,
  { detail: { status: 'output_format_not_allowed', message: `Output format '${format}' is only available on the ${tier} tier and above` } },
];

export const EL_ERRORS = {
  badKey: [401, { detail: { status: 'invalid_api_key', message: 'Invalid API key' } }],
  quota: [
    401,
    {
      detail: {
        status: 'quota_exceeded',
        message: 'This request exceeds your quota of 10000. You have 0 credits remaining, while 91 credits are required for this request.',
      },
    },
  ],
  missingPermission: (permission) => [
    401,
    { detail: { status: 'missing_permissions', message: `The API key you used is missing the permission ${permission} to execute this operation.` } },
  ],
  paid: [402, { detail: { code: 'paid_plan_required', message: 'Sound effects need a paid plan.' } }],
  validation: [422, { detail: [{ loc: ['body', 'text'], msg: 'field required', type: 'value_error.missing' }] }],
};

// The validation error of an output format the endpoint does not list.
export const FORMAT_INVALID = [
  422,
  { detail: [{ loc: ['query', 'output_format'], msg: 'value is not a valid enumeration member', type: 'type_error.enum' }] },
];

// plan: the account's plan; wav: what wav_48000 gives ('refuse': a plan refusal, 'invalid': a
// validation error, 'riff': a WAV file, 'raw': headerless PCM); credits: left on the account
// (each sound costs 40).
export function elevenlabsMock({ key = EL_KEY, plan = 'creator', wav = 'refuse', credits = 10000 } = {}) {
  const mock = {
    sounds: [],
    gate: new Gate(),
    // One-shot answers for the next sound requests, taken in order: [status, body] or a function(route).
    script: [],
    async install(context) {
      await context.route(`${EL_BASE}/v1/sound-generation**`, (route) => mock.gate.pass(() => mock.sound(route)));
    },
    async sound(route) {
      const req = route.request();
      const url = new URL(req.url());
      const format = url.searchParams.get('output_format');
      const call = {
        format,
        key: req.headers()['xi-api-key'],
        contentType: req.headers()['content-type'],
        method: req.method(),
        body: req.postData(),
      };
      mock.sounds.push(call);
      const next = mock.script.shift();
      if (typeof next === 'function') return next(route, call);
      if (next) return json(route, next[0], next[1]);
      if (call.key !== key && call.key !== EL_SCOPED_KEY) return json(route, ...EL_ERRORS.badKey);
      if (credits <= 0) return json(route, ...EL_ERRORS.quota);
      if (format === 'wav_48000') {
        if (wav === 'refuse') return json(route, ...refusal(format, 'Enterprise'));
        if (wav === 'invalid') return json(route, ...FORMAT_INVALID);
        return audio(route, wav === 'riff' ? SOUND.wav : SOUND.pcm, 'audio/wav');
      }
      const need = FORMAT_PLAN[format];
      if (!need) return json(route, 400, { detail: { status: 'invalid_output_format', message: `Invalid output format '${format}'` } });
      if (PLAN_ORDER.indexOf(plan) < PLAN_ORDER.indexOf(need)) return json(route, ...refusal(format, TIER_NAME[need]));
      credits -= 40;
      if (format.startsWith('pcm')) return audio(route, SOUND.pcm, 'application/octet-stream');
      return audio(route, SOUND.mp3, 'audio/mpeg');
    },
  };
  return mock;
}

function audio(route, body, type) {
  return route.fulfill({ status: 200, headers: { ...CORS, 'content-type': type }, body });
}

// The account side of the API: the key check (/v1/user) and the subscription query.
// user, subscription: canned answers (see answer.mjs); by default the stored key is known and
// the account is on the Creator plan with 1,000 of 10,000 credits used.
export const EL_SUBSCRIPTION = {
  tier: 'creator',
  character_count: 1000,
  character_limit: 10000,
  can_extend_character_limit: true,
  next_character_count_reset_unix: 1738356858,
  voice_limit: 10,
  currency: 'usd',
  status: 'active',
};

export function elevenlabsAccountMock({ key = EL_KEY, user, subscription } = {}) {
  const mock = {
    users: [],
    subscriptions: [],
    gate: new Gate(),
    async install(context) {
      await context.route(`${EL_BASE}/v1/user`, (route) => {
        mock.users.push(seen(route));
        if (user) return answer(route, user);
        const sent = route.request().headers()['xi-api-key'];
        if (sent === EL_SCOPED_KEY) return json(route, ...EL_ERRORS.missingPermission('user_read'));
        if (sent !== key) return json(route, ...EL_ERRORS.badKey);
        return json(route, 200, { user_id: 'u_0123', subscription: { tier: 'creator' }, is_new_user: false });
      });
      await context.route(`${EL_BASE}/v1/user/subscription`, (route) =>
        mock.gate.pass(() => {
          mock.subscriptions.push(seen(route));
          if (subscription) return answer(route, subscription);
          const sent = route.request().headers()['xi-api-key'];
          if (sent === EL_SCOPED_KEY) return json(route, ...EL_ERRORS.missingPermission('user_read'));
          if (sent !== key) return json(route, ...EL_ERRORS.badKey);
          return json(route, 200, EL_SUBSCRIPTION);
        }),
      );
    },
  };
  return mock;
}
