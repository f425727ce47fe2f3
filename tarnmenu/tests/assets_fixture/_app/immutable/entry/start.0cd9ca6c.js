export const start = () => document.body.textContent = "started";
