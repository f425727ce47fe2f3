// Keeps the helper library non-empty until helpers are added.
