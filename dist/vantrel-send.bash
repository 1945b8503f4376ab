# bash completion for vantrel-send

_vantrel_send() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --type)
            COMPREPLY=($(compgen -W 'text click subscribe unsubscribe image location' -- "$cur"))
            return
            ;;
        --cacert | --body | --junit | --json | --token-file | --aes-key-file | --api-state)
            _filedir
            return
            ;;
        --scenario)
            _filedir '@(yaml|yml)'
            return
            ;;
        --url | --token | --from | --to | --content | -x | --x | -y | --y | --repeat | --retry | \
            --aes-key | --appid | --field | --header | --timeout | --rate | --duration | \
            --connections | --followers | --threads)
            return # a value of the user's own
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --url --token --token-file --from --to --type --content -x -y
            --sign --verify --show-request --check --repeat --retry
            --platform --encrypt --aes-key --aes-key-file --appid --cacert --insecure --field --header
            --api-state
            --body --probe-forgery --no-retry --timeout --scenario --junit --load --rate
            --duration --connections --followers --threads --json --version' -- "$cur"))
    fi
} &&
    complete -F _vantrel_send vantrel-send
