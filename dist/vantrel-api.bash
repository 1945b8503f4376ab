# bash completion for vantrel-api

_vantrel_api() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --state | --secret-file | --tls-cert | --tls-key)
            _filedir
            return
            ;;
        --encrypt)
            COMPREPLY=($(compgen -W 'plain compat safe' -- "$cur"))
            return
            ;;
        --fault)
            COMPREPLY=($(compgen -W '*:busy *:quota *:slow *:drop' -- "$cur"))
            return
            ;;
        --listen | --appid | --secret | --token-lifetime | --follower | --server | --account | \
            --duration)
            return # a value of the user's own
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --version --listen --state --appid --secret-file
            --secret --token-lifetime --follower --fault --server --account --encrypt
            --tls-cert --tls-key --duration --quiet' -- "$cur"))
    fi
} &&
    complete -F _vantrel_api vantrel-api
